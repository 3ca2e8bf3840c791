import { defineConfig } from '@playwright/test'

// Every test starts its own Mireval and cloud; Mireval's resource server port (31321) is fixed, so the
// tests run one at a time.
export default defineConfig({
  testDir: './specs',
  testMatch: /.*\.spec\.ts$/,
  workers: 1,
  fullyParallel: false,
  // Real programs on a shared, sometimes slow machine: a case that fails once runs again and is reported as
  // flaky (to be looked at); only a case that fails twice fails the suite.
  retries: 1,
  timeout: 90_000,
  expect: { timeout: 15_000 },
  reporter: 'list',
  outputDir: process.env.BUILD_DIR ? `../${process.env.BUILD_DIR}/e2e-results` : '../build/e2e-results',
  use: { trace: 'off' },
})
