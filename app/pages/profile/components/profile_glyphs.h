#pragma once

// Material glyphs of the profile screens beyond those of the design system.
namespace kv::ProfileGlyphs {
inline constexpr char32_t edit = 0xe3c9, person = 0xe7fd, camera = 0xe412, photoLibrary = 0xe413, deleteForever = 0xe872,
                          lock = 0xe897, lightMode = 0xe518, darkMode = 0xe51c, computer = 0xe30a, build = 0xe869,
                          speed = 0xe9e4, shutterSpeed = 0xe43d, ruler = 0xe41c, map = 0xe55b;
// The profile sidebar's and help panels' glyphs.
namespace Sidebar {
inline constexpr char32_t tune = 0xe429, palette = 0xe40a, group = 0xe7ef, sports = 0xea30, sensors = 0xe51e, book = 0xea19,
                          help = 0xe887, helpOutline = 0xe8fd, privacyTip = 0xf0dc, logout = 0xe9ba, deleteForever = 0xe92b,
                          language = 0xe894, email = 0xe0be, chatBubble = 0xe0ca, playCircle = 0xe1c4, expandMore = 0xe5cf;
} // namespace Sidebar
} // namespace kv::ProfileGlyphs
