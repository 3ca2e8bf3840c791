// Anchor for the shared Beast precompiled header; holds no code.
