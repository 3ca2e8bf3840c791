# Sources of the cloud's writing area, compiled into mireval_devcloud_core.
target_sources(mireval_devcloud_core PRIVATE)
