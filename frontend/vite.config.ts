import { fileURLToPath, URL } from 'node:url'
import { defineConfig } from 'vitest/config'
import vue from '@vitejs/plugin-vue'
import type { Plugin } from 'vite'

/**
 * A page's or a dialog's chunk is read because its code runs now. This comment at the top of each tells the
 * browser so, and it compiles all of the chunk on a thread of its own while the file streams in, rather
 * than function by function on the page's thread as each is first called. Not the entry: it holds the
 * library code for all the frame may do (messages, notifications, dialogs), of which a start calls only
 * part, and compiling all of it first holds back the first frame. Added once the chunks are minified,
 * since the minifier drops comments.
 */
function compileHints(): Plugin {
  const hint = '//# allFunctionsCalledOnLoad\n'
  return {
    name: 'mireval-compile-hints',
    apply: 'build',
    generateBundle: {
      // After the build's own last touches, one of which puts a line at the top of some chunks.
      order: 'post',
      handler(_options, bundle) {
        for (const chunk of Object.values(bundle)) {
          if (chunk.type !== 'chunk' || chunk.isEntry) continue
          chunk.code = hint + chunk.code
          // The source map, where one is made, shifts by the added line; its file is already in the bundle.
          const mapFile = bundle[`${chunk.fileName}.map`]
          if (chunk.map && mapFile?.type === 'asset') {
            chunk.map.mappings = ';' + chunk.map.mappings
            mapFile.source = chunk.map.toString()
          }
        }
      },
    },
  }
}

// The page is embedded into the executable (every file of dist): the entry script and one stylesheet with
// stable names, and a chunk per page and big dialog so that the frame paints before their code is read.
export default defineConfig({
  plugins: [vue(), compileHints()],
  base: '/',
  resolve: { alias: { '@': fileURLToPath(new URL('./src', import.meta.url)) } },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    cssCodeSplit: false,
    chunkSizeWarningLimit: 4096,
    rollupOptions: {
      output: {
        entryFileNames: 'assets/index.js',
        chunkFileNames: 'assets/[name]-[hash].js',
        assetFileNames: 'assets/[name][extname]',
      },
    },
  },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.ts'],
  },
})
