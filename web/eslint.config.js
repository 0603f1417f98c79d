import js from "@eslint/js";
import globals from "globals";

export default [
  { ignores: ["node_modules/"] },
  js.configs.recommended,
  {
    files: ["extension/**/*.js"],
    languageOptions: { globals: { ...globals.browser, ...globals.webextensions } },
  },
  { files: ["extension/content.js"], languageOptions: { sourceType: "script" } },
  { files: ["lib/**/*.js"], languageOptions: { globals: globals.browser } },
  { files: ["test/**/*.js", "*.config.js"], languageOptions: { globals: globals.node } },
  { rules: { "no-unused-vars": ["error", { argsIgnorePattern: "^_" }], eqeqeq: "error", "prefer-const": "error" } },
];
