# Sources of the cloud's analysis area, compiled into mireval_devcloud_core: OCR of the burnt-in band with
# Tesseract, shot changes, speech recognition through the providers area.
pkg_check_modules(TESSERACT REQUIRED IMPORTED_TARGET tesseract)
target_sources(mireval_devcloud_core PRIVATE
  src/analysis/text_image.cpp src/analysis/line_reader.cpp src/analysis/cue_builder.cpp src/analysis/film_pass.cpp
  src/analysis/film_analysis.cpp src/analysis/film_store.cpp src/analysis/parse_jobs.cpp)
target_link_libraries(mireval_devcloud_core PUBLIC mireval::media PkgConfig::TESSERACT)
