import messages from "./backendMessages.json";

/**
 * The back end's messages that the page tells apart, word for word as the back end gives them
 * (a message with a variable part holds a sample of it). The back end's tests check each text
 * against what it really says, and the page's tests check that each is understood: neither side
 * can change one alone. The mock back end answers with these texts too.
 */
export const BACKEND_MESSAGES = messages;
export type BackendMessage = keyof typeof BACKEND_MESSAGES;
