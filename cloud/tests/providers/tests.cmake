# Tests of the cloud's providers area (one test binary of its own).
mireval_add_test(cloud_provider_tests
  SOURCES tests/providers/fake_openai_server_test.cpp tests/providers/openai_client_test.cpp
          tests/providers/speech_cloud_test.cpp tests/http_client.cpp
  DEPS mireval_cloud_core cloud_test_support cloud_test_net mireval_test_support)
target_include_directories(cloud_provider_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
