// Child processes of a test stack: started with their output kept in memory (and a log file), a line
// awaited on stdout, ended with SIGTERM then SIGKILL.
import { spawn, type ChildProcess } from 'node:child_process'
import { createWriteStream } from 'node:fs'

export class Child {
  readonly output: string[] = []
  private readonly proc: ChildProcess
  private exited: Promise<number | null>

  constructor(
    readonly name: string,
    command: string,
    args: string[],
    options: { cwd: string; env: NodeJS.ProcessEnv; logFile: string },
  ) {
    const log = createWriteStream(options.logFile)
    this.proc = spawn(command, args, { cwd: options.cwd, env: options.env, stdio: ['ignore', 'pipe', 'pipe'] })
    const keep = (chunk: Buffer) => {
      this.output.push(chunk.toString())
      log.write(chunk)
    }
    this.proc.stdout!.on('data', keep)
    this.proc.stderr!.on('data', keep)
    this.exited = new Promise((resolve) => this.proc.on('exit', (code) => resolve(code)))
    this.exited.then(() => log.end())
  }

  get log(): string {
    return this.output.join('')
  }

  /** Resolves with the first match of `pattern` in the output; rejects when the process ends first. */
  waitFor(pattern: RegExp, timeoutMs = 30_000): Promise<RegExpMatchArray> {
    return new Promise((resolve, reject) => {
      const check = () => {
        const m = this.log.match(pattern)
        if (m) {
          done()
          resolve(m)
        }
      }
      const timer = setTimeout(() => {
        done()
        reject(new Error(`${this.name}: no ${pattern} within ${timeoutMs} ms`))
      }, timeoutMs)
      const onExit = (code: number | null) => {
        done()
        reject(new Error(`${this.name} exited (${code}) before printing ${pattern}`))
      }
      const done = () => {
        clearTimeout(timer)
        this.proc.stdout!.off('data', check)
        this.proc.stderr!.off('data', check)
        this.proc.off('exit', onExit)
      }
      this.proc.stdout!.on('data', check)
      this.proc.stderr!.on('data', check)
      this.proc.on('exit', onExit)
      check()
    })
  }

  async stop(): Promise<void> {
    if (this.proc.exitCode !== null || this.proc.signalCode !== null) return
    this.proc.kill('SIGTERM')
    const timer = setTimeout(() => this.proc.kill('SIGKILL'), 5000)
    await this.exited
    clearTimeout(timer)
  }
}
