# Sources of the cloud's providers area, compiled into mireval_devcloud_core.
target_sources(mireval_devcloud_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/openai_exchange.cpp
  ${CMAKE_CURRENT_LIST_DIR}/openai_client.cpp
  ${CMAKE_CURRENT_LIST_DIR}/speech_provider.cpp)
