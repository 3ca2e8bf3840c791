# Tests of the cloud's writing area (one test binary of its own).
