# Tests of the cloud's writing area (one test binary of its own).
mireval_add_test(cloud_writing_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/spoken_text_test.cpp ${CMAKE_CURRENT_LIST_DIR}/offline_writer_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/openai_writer_test.cpp
  DEPS mireval_cloud_core cloud_test_support)
target_include_directories(cloud_writing_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR})
