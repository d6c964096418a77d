#pragma once

// Material glyphs of the profile screens beyond those of the design system.
namespace kv::ProfileGlyphs {
inline constexpr char32_t edit = 0xe3c9, person = 0xe7fd, camera = 0xe412, photoLibrary = 0xe413, deleteForever = 0xe872,
                          lock = 0xe897, lightMode = 0xe518, darkMode = 0xe51c, computer = 0xe30a, build = 0xe869,
                          speed = 0xe9e4, shutterSpeed = 0xe43d, ruler = 0xe41c, map = 0xe55b;
} // namespace kv::ProfileGlyphs
