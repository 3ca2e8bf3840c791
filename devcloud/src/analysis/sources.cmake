# Sources of the cloud's analysis area, compiled into mireval_devcloud_core.
target_sources(mireval_devcloud_core PRIVATE)
