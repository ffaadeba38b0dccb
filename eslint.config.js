// Lint for the JavaScript that pages carry (the WML runtime, the WMLScript engine and the page
// script) and for its tests: rules that find faults, none that only restyle or rename. Every
// module is written for a browser page; the tests run in node.
import js from '@eslint/js';
import globals from 'globals';

export default [
  {ignores: ['build/', 'build*/', 'node_modules/']},
  js.configs.recommended,
  {
    files: ['**/*.js'],
    languageOptions: {
      ecmaVersion: 2020,
      sourceType: 'module',
      globals: {...globals.browser, ...globals.es2020}
    },
    linterOptions: {reportUnusedDisableDirectives: 'error'},
    rules: {
      'no-unused-vars': ['error', {args: 'none', caughtErrors: 'none'}],
      eqeqeq: ['error', 'always'],
      'no-implicit-globals': 'error',
      'no-shadow-restricted-names': 'error',
      'no-use-before-define': ['error', {functions: false, classes: false, variables: false}],
      // The code means the control characters it matches (URL parsing, WMLScript white space),
      // and an escape the pattern does not need is harmless.
      'no-control-regex': 'off',
      'no-useless-escape': 'off'
    }
  },
  {
    files: ['tests/js/**/*.js', 'eslint.config.js'],
    languageOptions: {ecmaVersion: 2022, globals: {...globals.node}}
  }
];
