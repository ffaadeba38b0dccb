# The maker's endpoints and the routed-site list are build settings: cache variables that end up
# in one generated header, lanyou/build_settings.h. Defaults use the reserved .example domain so
# that nothing reaches a real host by accident.
set(LANYOU_MAKER_DOMAIN "lanyou.example" CACHE STRING "The maker's web domain shown in the window caption")
set(LANYOU_HOME_URL "http://wap.lanyou.example/wap" CACHE STRING "Home page of the first tab")
set(LANYOU_MAIN_SITE_URL "http://www.lanyou.example/" CACHE STRING "The maker's main web site")
set(LANYOU_FORUM_URL "http://bbs.lanyou.example/" CACHE STRING "The maker's community forum")
set(LANYOU_HOMESTEAD_URL "http://home.lanyou.example/" CACHE STRING "The maker's homestead site")
set(LANYOU_BOOKMARKS_URL "http://bookmark.lanyou.example/" CACHE STRING "The maker's bookmark site")
set(LANYOU_FEEDBACK_URL "http://bbs.lanyou.example/feedback" CACHE STRING "The maker's feedback forum page")
set(LANYOU_VERSION_URL "http://www.lanyou.example/vororovuzozud/version.php" CACHE STRING "The update check's version page")
set(LANYOU_DOWNLOAD_URL "http://bbs.lanyou.example/download" CACHE STRING "The download page the update prompt opens")
set(LANYOU_PROBE_URL "http://portal.example" CACHE STRING "The watchdog's probe target (a routed portal's root)")
set(LANYOU_COMPANION_ADDRESS "127.0.0.1:998" CACHE STRING "Where the companion proxy service listens")
set(LANYOU_ROUTED_SITES
  "wap\\.lanyou\\.example|portal\\.example|wap\\.portal-one\\.example|m\\.portal-two\\.example|wap\\.portal-three\\.example|3g\\.portal-four\\.example|wap\\.portal-five\\.example"
  CACHE STRING "The routed-sites pattern: seven domain names with escaped dots joined by |")

# C string literals need their backslashes doubled.
string(REPLACE "\\" "\\\\" LANYOU_ROUTED_SITES_C "${LANYOU_ROUTED_SITES}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in
               ${CMAKE_BINARY_DIR}/generated/lanyou/build_settings.h @ONLY)

add_library(lanyou_build_settings INTERFACE)
target_include_directories(lanyou_build_settings INTERFACE ${CMAKE_BINARY_DIR}/generated)
