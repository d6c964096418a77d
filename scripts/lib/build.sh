# Build helpers for scripts/test and scripts/run (sourced).

# kv_children_cpu: processor seconds (user + system) of the finished children of the calling
# shell, the compilers under ninja included. Call it directly, not in $(...), whose subshell has
# children of its own; the figure is left in KV_CHILDREN_CPU.
kv_children_cpu() {
  local f
  f=$(mktemp)
  times >"$f"
  KV_CHILDREN_CPU=$(awk 'NR == 2 {
      t = 0
      for (i = 1; i <= 2; i++) { split($i, p, "m"); sub("s", "", p[2]); t += p[1] * 60 + p[2] }
      printf "%.0f", t }' "$f")
  rm -f "$f"
}

# kv_build_progress: a filter that reads ninja's lines (NINJA_STATUS="[build] step %f of %t: ")
# and writes each step in plain words; any other line (compiler messages) passes unchanged.
kv_build_progress() {
  awk -v tag="${1:-build}" '
    function short(path) { sub(".*/", "", path); return path }
    /^\[build\] step [0-9]+ of [0-9]+: / {
      head = $0; sub(/: .*/, "", head); sub(/^\[build\] /, "", head)
      what = $0; sub(/^\[build\] step [0-9]+ of [0-9]+: /, "", what)
      target = what
      if (match(what, /CMakeFiles\/[^\/]+\.dir\//)) {
        target = substr(what, RSTART + 11, RLENGTH - 16)
      }
      if (what ~ /^Building CXX object .*\/Unity\/unity_.*_cxx\.cxx\.o/) {
        n = what; sub(/_cxx\.cxx\.o.*/, "", n); sub(/.*_/, "", n)
        text = "compiling " target ", part " n + 1
      } else if (what ~ /^Building CXX precompiled header/) {
        text = "precompiling the shared headers of " target
      } else if (what ~ /^Building C(XX)? object /) {
        f = what; sub(/\.o$/, "", f)
        text = "compiling " short(f) " (" target ")"
      } else if (what ~ /^Linking CXX static library /) {
        text = "archiving " short(what)
      } else if (what ~ /^Linking CXX (shared|shared module) library / || what ~ /^Linking CXX executable /) {
        text = "linking " short(what)
      } else if (what ~ /^Generating .*moc_[^\/]*\.cpp$/ || what ~ /^Automatic MOC/) {
        f = what; sub(/^Generating /, "", f); f = short(f); sub(/^moc_/, "", f); sub(/\.cpp$/, ".h", f)
        text = "generating the meta-object code of " f
      } else if (what ~ /qrc_|Automatic RCC|rcc/) {
        text = "packing resources"
      } else {
        text = what
      }
      printf "[%s] %s: %s\n", tag, head, text
      fflush()
      next
    }
    { print; fflush() }'
}

# kv_configure_address <build folder>: configures the address-sanitizer build (clang, with
# UndefinedBehaviorSanitizer and libFuzzer's coverage): scripts/test --sanitize runs its tests and
# scripts/fuzz builds its fuzz targets there, so both share the objects. KV_ONLY as in scripts/test;
# GCC-only warning options of the build are ignored by clang.
kv_configure_address() {
  cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKV_SANITIZE=address -DKV_FUZZ=ON \
    -DKV_ONLY="${KV_ONLY:-}" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_CXX_FLAGS=-Wno-unknown-warning-option >/dev/null
}
