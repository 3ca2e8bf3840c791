# Tests of the cloud's providers area (one test binary of its own).
