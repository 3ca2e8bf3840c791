# Sources of the cloud's writing area, compiled into mireval_devcloud_core.
target_sources(mireval_devcloud_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/spoken_text.cpp ${CMAKE_CURRENT_LIST_DIR}/key_lines.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_plan.cpp ${CMAKE_CURRENT_LIST_DIR}/narration_phrases.cpp
  ${CMAKE_CURRENT_LIST_DIR}/offline_writer.cpp ${CMAKE_CURRENT_LIST_DIR}/offline_highlights.cpp
  ${CMAKE_CURRENT_LIST_DIR}/highlight_summary.cpp ${CMAKE_CURRENT_LIST_DIR}/storyboard_check.cpp
  ${CMAKE_CURRENT_LIST_DIR}/openai_prompts.cpp ${CMAKE_CURRENT_LIST_DIR}/openai_writer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/writer_chain.cpp ${CMAKE_CURRENT_LIST_DIR}/task_writing.cpp)
