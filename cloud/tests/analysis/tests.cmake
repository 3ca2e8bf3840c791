# Tests of the cloud's analysis area: OCR and shots on films made at test time, the cue builder, and
# parsing through a running cloud.
add_library(cloud_generated_films STATIC tests/analysis/generated_film.cpp)
target_link_libraries(cloud_generated_films PUBLIC mireval::options mireval::base)

mireval_add_test(cloud_analysis_tests
  SOURCES tests/analysis/cue_builder_test.cpp tests/analysis/band_cut_test.cpp tests/analysis/film_reading_test.cpp
          tests/analysis/transcription_test.cpp
  DEPS mireval_cloud_core cloud_generated_films cloud_test_support mireval_test_support)
target_include_directories(cloud_analysis_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)

# The materials tests upload films with drawn lines and expect them read back.
target_link_libraries(cloud_tests PRIVATE cloud_generated_films)
