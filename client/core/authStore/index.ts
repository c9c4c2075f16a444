import { create } from 'zustand';

// The signed-in staff member. The server may send further fields; they are carried over unchanged.
export interface StaffMember {
  _id: string;
  name: string;
  firstName?: string;
  otherName?: string;
  surname?: string;
  email?: string;
  staffType?: string;
  school?: unknown;
  permissions?: string[];
  isUniversalDirector?: boolean;
  passwordUpdateRequired: boolean;
  [field: string]: unknown;
}

export interface AuthState {
  user: StaffMember | null;
  accessToken: string | null;
  refreshToken: string | null;
  isAuthenticated: boolean;
  isAuthReady: boolean;
  isLoading: boolean;
  error: string | null;

  initAuth: () => Promise<void>;
  setTokens: (accessToken: string, refreshToken: string) => void;
  logout: () => Promise<void>;
  clearError: () => void;
}

const signedOut = {
  user: null,
  accessToken: null,
  refreshToken: null,
  isAuthenticated: false,
  error: null,
};

// Session store. Restoring from secure storage, sign-in, the demonstration session and the
// password change arrive with the sign-in work; until then a start-up restore finds no session.
export const authStore = create<AuthState>()((set) => ({
  ...signedOut,
  isAuthReady: false,
  isLoading: false,

  initAuth: async () => {
    set({ isAuthReady: true });
  },

  setTokens: (accessToken, refreshToken) => {
    set({ accessToken, refreshToken });
  },

  logout: async () => {
    set({ ...signedOut });
  },

  clearError: () => set({ error: null }),
}));
