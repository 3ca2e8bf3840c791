// The page's lint: ESLint's, typescript-eslint's and eslint-plugin-vue's recommended rules, with
// TypeScript parsing the script blocks of the single-file components. Each rule turned off says why.
import js from '@eslint/js'
import pluginVue from 'eslint-plugin-vue'
import globals from 'globals'
import tseslint from 'typescript-eslint'

export default tseslint.config(
  { ignores: ['dist/**', 'node_modules/**'] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  ...pluginVue.configs['flat/recommended'],
  {
    files: ['**/*.vue'],
    languageOptions: { parserOptions: { parser: tseslint.parser } },
  },
  {
    languageOptions: {
      ecmaVersion: 'latest',
      sourceType: 'module',
      globals: { ...globals.browser, ...globals.node },
    },
    rules: {
      // Templates keep a short element's attributes on one line; a line per attribute would double them.
      'vue/max-attributes-per-line': 'off',
      // Vue keeps a space for the newline this rule inserts, which would change the texts the page shows.
      'vue/singleline-html-element-content-newline': 'off',
      // Void elements close themselves, as every template here writes them.
      'vue/html-self-closing': ['warn', { html: { void: 'always', normal: 'always', component: 'always' } }],
      // Pages are views/<page>/index.vue, their private parts in modules/.
      'vue/multi-word-component-names': ['error', { ignores: ['index'] }],
      // An optional typed prop is undefined when absent, and the components rely on exactly that.
      'vue/require-default-prop': 'off',
      // A leading underscore marks what a signature or a destructuring must name but does not use.
      '@typescript-eslint/no-unused-vars': [
        'error',
        { argsIgnorePattern: '^_', varsIgnorePattern: '^_', ignoreRestSiblings: true },
      ],
    },
  },
  {
    // Test doubles stand in for bridge calls and handlers of every shape.
    files: ['**/*.test.ts', 'src/utils/*ForTests.ts'],
    rules: {
      '@typescript-eslint/no-explicit-any': 'off',
      'vue/one-component-per-file': 'off',
    },
  },
  {
    // The bridge is where untyped JSON enters; `Resp<T>` and the event map type it for everyone else.
    files: ['src/bridge/*.ts', 'src/api/client.ts'],
    rules: { '@typescript-eslint/no-explicit-any': 'off' },
  },
)
