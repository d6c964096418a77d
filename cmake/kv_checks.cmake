# Source checks run at configure time.

# The pages' tappable widgets are buttons (KvButtonBase and the design system's buttons): a page
# source that overrides mouseReleaseEvent fails the configure, unless the file holds an item view,
# a header view or a delegate (their clicks are per row) or is one of the few named below.
set(KV_PAGE_RELEASE_ALLOWED
  # Drags: a press, a move and a release that ends it; a click there is not a tap.
  "app/pages/players/record/sidebar_resize_handle"  # the record sidebar's resize drag
  "app/pages/sessions/desktop/components/snipping_timeline_chart"  # selection and handle drags
  "app/pages/onboarding/onboarding_page"  # the pager's swipe
  # A button (KvButtonBase) whose hold must not end in a click.
  "app/pages/sessions/sheets/assign_pods_sheet_parts"
  # A popup menu: a release outside closes it, one on an entry chooses it.
  "app/pages/sessions/desktop/components/session_row_menu"
)

function(kv_check_page_releases root)
  file(GLOB_RECURSE page_sources CONFIGURE_DEPENDS ${root}/app/pages/*.h ${root}/app/pages/*.cpp)
  list(FILTER page_sources EXCLUDE REGEX "_test[^/]*\\.(h|cpp)$")
  set(item_view "class[^;{]*:[^;{]*(QAbstractItemView|QListView|QTreeView|QTableView|QHeaderView|QStyledItemDelegate|QAbstractItemDelegate)")
  set(offenders "")
  foreach(path IN LISTS page_sources)
    file(READ ${path} text)
    if(NOT text MATCHES "void[ \t\r\n]+mouseReleaseEvent[ \t\r\n]*\\(")
      continue()
    endif()
    file(RELATIVE_PATH rel ${root} ${path})
    string(REGEX REPLACE "\\.(h|cpp)$" "" stem ${rel})
    if(stem IN_LIST KV_PAGE_RELEASE_ALLOWED)
      continue()
    endif()
    # The class may be declared in the file's header.
    if(EXISTS ${root}/${stem}.h)
      file(READ ${root}/${stem}.h header)
      string(APPEND text "${header}")
    endif()
    if(text MATCHES "${item_view}")
      continue()
    endif()
    list(APPEND offenders ${rel})
  endforeach()
  if(offenders)
    list(JOIN offenders "\n  " listed)
    message(FATAL_ERROR "A page widget handles mouseReleaseEvent itself:\n  ${listed}\n"
      "Make it a button (KvButtonBase, KvTapWidget, or KvTileButton hosting a layout) and drop "
      "the hand-written mouse and key handling; only item views, delegates and the drags listed in "
      "cmake/kv_checks.cmake override it.")
  endif()
endfunction()
