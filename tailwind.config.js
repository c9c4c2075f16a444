// Every colour the client uses is a token: a CSS variable whose fallback is the light value, so
// the light set needs no declarations at all. A dark desktop (prefers-color-scheme: dark) sets the
// dark values on the page's content but not on the print root, so printed pages stay light. Backgrounds,
// texts and borders have tokens of their own: a tint behind text darkens while the text on it
// lightens, yet a solid button keeps its colour and its white label.
import defaults from 'tailwindcss/colors';
import plugin from 'tailwindcss/plugin';

const FAMILIES = [
  'slate',
  'gray',
  'zinc',
  'neutral',
  'stone',
  'red',
  'orange',
  'amber',
  'yellow',
  'lime',
  'green',
  'emerald',
  'teal',
  'cyan',
  'sky',
  'blue',
  'indigo',
  'violet',
  'purple',
  'fuchsia',
  'pink',
  'rose',
];
const SHADES = [50, 100, 200, 300, 400, 500, 600, 700, 800, 900, 950];

// Which shade stands in for which in the dark set, per kind of use; shades not named keep theirs.
const DARK_SHADE = {
  bg: { 50: 950, 100: 900, 200: 800, 300: 700 },
  text: { 500: 400, 600: 400, 700: 300, 800: 200, 900: 100, 950: 50 },
  border: { 50: 900, 100: 800, 200: 800, 300: 700, 400: 600 },
};

// The program's own colours: [light, dark] per kind of use.
const BRAND = {
  bg: {
    white: ['#FFFFFF', '#181A33'],
    black: ['#000000', '#000000'],
    page: ['#F3F4FF', '#0E1022'],
    primary: ['#0012BF', '#1D2BC4'],
    'primary-hover': ['#000FA3', '#1622A8'],
    secondary: ['#4D44B5', '#4D44B5'],
    ink: ['#303972', '#303972'],
    'ink-dark': ['#131129', '#05050D'],
    'ink-muted': ['#6E6786', '#6E6786'],
    line: ['#E2E8F0', '#2C2F52'],
  },
  text: {
    white: ['#FFFFFF', '#FFFFFF'],
    black: ['#000000', '#000000'],
    page: ['#F3F4FF', '#0E1022'],
    primary: ['#0012BF', '#A3AAFF'],
    'primary-hover': ['#000FA3', '#BCC1FF'],
    secondary: ['#4D44B5', '#B7B1F6'],
    ink: ['#303972', '#D5D8F2'],
    'ink-dark': ['#131129', '#F3F3FF'],
    'ink-muted': ['#6E6786', '#ABA8C6'],
    line: ['#E2E8F0', '#2C2F52'],
  },
  border: {
    white: ['#FFFFFF', '#FFFFFF'],
    black: ['#000000', '#000000'],
    page: ['#F3F4FF', '#0E1022'],
    primary: ['#0012BF', '#7C86FF'],
    'primary-hover': ['#000FA3', '#9AA2FF'],
    secondary: ['#4D44B5', '#8D86E6'],
    ink: ['#303972', '#D5D8F2'],
    'ink-dark': ['#131129', '#F3F3FF'],
    'ink-muted': ['#6E6786', '#ABA8C6'],
    line: ['#E2E8F0', '#2C2F52'],
  },
};

const triplet = (hex) => {
  const n = parseInt(hex.slice(1), 16);
  return `${(n >> 16) & 255} ${(n >> 8) & 255} ${n & 255}`;
};

/** kind -> token name -> { light, dark } as hex. */
function tokens(kind) {
  const out = {};
  for (const [name, [light, dark]] of Object.entries(BRAND[kind])) out[name] = { light, dark };
  for (const family of FAMILIES)
    for (const shade of SHADES)
      out[`${family}-${shade}`] = {
        light: defaults[family][shade],
        dark: defaults[family][DARK_SHADE[kind][shade] ?? shade],
      };
  return out;
}

const KINDS = ['bg', 'text', 'border'];
const TOKENS = Object.fromEntries(KINDS.map((kind) => [kind, tokens(kind)]));
const variable = (kind, name) => `--zl-${kind}-${name}`;

/** The tailwind colour map of one kind: `red-50` becomes `red: {50: …}`, brand names stay flat. */
function palette(kind) {
  const out = { transparent: 'transparent', current: 'currentColor', inherit: 'inherit' };
  for (const [name, { light }] of Object.entries(TOKENS[kind])) {
    const value = `rgb(var(${variable(kind, name)}, ${triplet(light)}) / <alpha-value>)`;
    const m = /^([a-z]+)-(\d+)$/.exec(name);
    if (m && FAMILIES.includes(m[1])) (out[m[1]] ??= {})[m[2]] = value;
    else if (name === 'primary-hover') out.primary = { ...out.primary, hover: value };
    else if (name === 'primary') out.primary = { ...out.primary, DEFAULT: value };
    else if (name === 'ink-dark' || name === 'ink-muted') out.ink = { ...out.ink, [name.slice(4)]: value };
    else if (name === 'ink') out.ink = { ...out.ink, DEFAULT: value };
    else out[name] = value;
  }
  return out;
}

/**
 * The dark set (only tokens whose value changes), on everything in the page but the print root, so
 * printed pages keep the light values without a reset of their own.
 */
const darkSet = plugin(({ addBase }) => {
  const dark = {};
  for (const kind of KINDS)
    for (const [name, { light, dark: value }] of Object.entries(TOKENS[kind]))
      if (value.toLowerCase() !== light.toLowerCase()) dark[variable(kind, name)] = triplet(value);
  const { page } = TOKENS.bg;
  const { ink } = TOKENS.text;
  addBase({
    body: { 'background-color': page.light, color: ink.light },
    '@media (prefers-color-scheme: dark)': {
      ':root': { 'color-scheme': 'dark' },
      body: { 'background-color': page.dark, color: ink.dark },
      'body > :not(#print-root)': dark,
      '#print-root': { 'color-scheme': 'light' },
    },
  });
});

/** @type {import('tailwindcss').Config} */
export default {
  content: ['./client/**/*.{ts,tsx,html}'],
  theme: {
    colors: palette('bg'),
    textColor: palette('text'),
    borderColor: { ...palette('border'), DEFAULT: palette('border').gray[200] },
    divideColor: palette('border'),
    ringColor: { ...palette('border'), DEFAULT: palette('border').blue[500] },
    outlineColor: palette('border'),
    placeholderColor: palette('text'),
    extend: {
      fontFamily: { sans: ['Poppins', 'Noto Sans', 'ui-sans-serif', 'system-ui', 'sans-serif'] },
      // The cards' faint shadow without its 2 px blur: the web view paints without a GPU, and a
      // blurred shadow is drawn again for every change inside its card (a search keystroke's
      // frame on a panel went from about 15 ms to 80). A 1 px line at the same 5 % looks the same.
      boxShadow: { sm: '0 1px 0 0 rgb(0 0 0 / 0.05)' },
    },
  },
  plugins: [darkSet],
};
