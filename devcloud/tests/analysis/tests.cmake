# Tests of the cloud's analysis area (one test binary of its own).
