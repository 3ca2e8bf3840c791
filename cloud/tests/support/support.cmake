# A fake OpenAI-compatible server, linked by the tests of the cloud's providers and of anything that calls them.
add_library(cloud_test_support STATIC ${CMAKE_CURRENT_LIST_DIR}/fake_openai_server.cpp)
target_include_directories(cloud_test_support PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(cloud_test_support PUBLIC mireval_cloud_core)
