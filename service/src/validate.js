'use strict';
// Input rules shared by the REST handlers and the realtime events.

const USERNAME_RE = /^[A-Za-z0-9_.-]{2,32}$/;
const ID_RE = /^[1-9][0-9]{0,14}$/;
// Control characters other than tab and line breaks have no place in names.
const CONTROL_RE = /[\u0000-\u0008\u000B\u000C\u000E-\u001F\u007F]/;

const MAX_MESSAGE_CHARS = 4000;
const MAX_NAME_CHARS = 50;

function isPlainObject(v) {
  return v !== null && typeof v === 'object' && !Array.isArray(v);
}

/** Usernames are ASCII so that every client lower-cases them the same way. */
function isUsername(v) {
  return typeof v === 'string' && USERNAME_RE.test(v);
}

function usernameKey(name) {
  return name.toLowerCase();
}

function isPassword(v) {
  return typeof v === 'string' && v.length >= 6 && v.length <= 128;
}

/** Number of user-visible code points, so that emoji count once. */
function charCount(s) {
  let n = 0;
  for (const _ of s) n++;
  return n;
}

/** A trimmed display name of 1..MAX_NAME_CHARS characters, or null. */
function cleanName(v) {
  if (typeof v !== 'string') return null;
  const s = v.trim();
  if (s.length === 0 || charCount(s) > MAX_NAME_CHARS || CONTROL_RE.test(s) || /[\r\n]/.test(s)) return null;
  return s;
}

/** A trimmed chat message of 1..4000 characters, or null. */
function cleanMessage(v) {
  if (typeof v !== 'string') return null;
  const s = v.trim();
  if (s.length === 0 || s.length > MAX_MESSAGE_CHARS * 2 || charCount(s) > MAX_MESSAGE_CHARS) return null;
  if (/\u0000/.test(s)) return null;
  return s;
}

/** Decimal id text (as it appears in paths and channel keys) to a number, or null. */
function parseId(v) {
  if (typeof v === 'number' && Number.isSafeInteger(v) && v > 0) return v;
  if (typeof v !== 'string' || !ID_RE.test(v)) return null;
  const n = Number(v);
  return Number.isSafeInteger(n) ? n : null;
}

/**
 * Channel keys: "ch:<id>" for a text channel, "dm:<a>|<b>" for a direct
 * conversation (both names lower-cased and sorted), "vc:<id>" for voice.
 */
function parseChannelKey(key) {
  if (typeof key !== 'string' || key.length > 80) return null;
  if (key.startsWith('ch:') || key.startsWith('vc:')) {
    const id = parseId(key.slice(3));
    return id === null ? null : { kind: key.slice(0, 2), id };
  }
  if (key.startsWith('dm:')) {
    const parts = key.slice(3).split('|');
    if (parts.length !== 2) return null;
    const [a, b] = parts;
    if (!isUsername(a) || !isUsername(b)) return null;
    // Only the canonical form names a conversation: lower case, sorted, two different people.
    if (a !== usernameKey(a) || b !== usernameKey(b) || !(a < b)) return null;
    return { kind: 'dm', a, b };
  }
  return null;
}

function dmKey(keyA, keyB) {
  return keyA < keyB ? `dm:${keyA}|${keyB}` : `dm:${keyB}|${keyA}`;
}

module.exports = {
  isPlainObject,
  isUsername,
  usernameKey,
  isPassword,
  charCount,
  cleanName,
  cleanMessage,
  parseId,
  parseChannelKey,
  dmKey,
  CONTROL_RE,
  MAX_MESSAGE_CHARS,
};
