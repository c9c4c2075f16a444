/** @type {import('tailwindcss').Config} */
export default {
  content: ['./client/**/*.{ts,tsx,html}'],
  theme: {
    extend: {
      fontFamily: { sans: ['Poppins', 'ui-sans-serif', 'system-ui', 'sans-serif'] },
      colors: {
        primary: { DEFAULT: '#0012BF', hover: '#000FA3' },
        secondary: '#4D44B5',
        page: '#F3F4FF',
        ink: { DEFAULT: '#303972', dark: '#131129', muted: '#6E6786' },
        line: '#E2E8F0',
      },
    },
  },
  plugins: [],
};
