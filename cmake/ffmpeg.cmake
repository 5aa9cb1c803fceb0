# FFmpeg for the core's AAC encoder (libavcodec's encoder, libavformat's MP4 muxer).
#
# Natively: Debian's libraries. For Windows: a small static build of the same FFmpeg from Debian's
# source package (werkzeug/ffmpeg-bauen.sh), linked into the program so that it stays one file.
# Only LGPL parts: never --enable-gpl, --enable-nonfree or a library that needs them.

if(NOT CMAKE_CROSSCOMPILING)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil)
  add_library(ffmpeg INTERFACE)
  target_link_libraries(ffmpeg INTERFACE PkgConfig::FFMPEG)
  return()
endif()

set(TANDOREL_FFMPEG_QUELLE "" CACHE PATH "An FFmpeg source folder to build and link instead of Debian's source package")
set(FFMPEG_ORDNER ${CMAKE_BINARY_DIR}/ffmpeg)
set(FFMPEG_INST ${FFMPEG_ORDNER}/inst CACHE INTERNAL "")
set(FFMPEG_OPTIONEN
    --target-os=mingw32 --arch=x86_64 --enable-cross-compile --cross-prefix=x86_64-w64-mingw32-
    --cc=${CMAKE_C_COMPILER} --enable-static --disable-shared
    # Windows threads: no winpthread DLL, nothing beyond KERNEL32, msvcrt and bcrypt.
    --enable-w32threads --disable-pthreads
    --disable-autodetect --disable-network --disable-programs --disable-doc --disable-debug
    --disable-avdevice --disable-avfilter --disable-swscale --disable-swresample --disable-postproc
    --disable-everything --enable-encoder=aac --enable-muxer=mp4)
set(FFMPEG_BIBLIOTHEKEN ${FFMPEG_INST}/lib/libavformat.a ${FFMPEG_INST}/lib/libavcodec.a ${FFMPEG_INST}/lib/libavutil.a)

# Runs at every build; it returns at once when nothing changed.
add_custom_target(ffmpeg_bau
                  COMMAND ${CMAKE_SOURCE_DIR}/werkzeug/ffmpeg-bauen.sh ${FFMPEG_ORDNER} "${TANDOREL_FFMPEG_QUELLE}"
                          -- ${FFMPEG_OPTIONEN}
                  BYPRODUCTS ${FFMPEG_BIBLIOTHEKEN} ${FFMPEG_INST}/LIZENZ.txt
                  COMMENT "FFmpeg für Windows"
                  VERBATIM)
# The include folder must exist when the targets are generated.
file(MAKE_DIRECTORY ${FFMPEG_INST}/include)
add_library(ffmpeg INTERFACE)
target_include_directories(ffmpeg SYSTEM INTERFACE ${FFMPEG_INST}/include)
target_link_libraries(ffmpeg INTERFACE ${FFMPEG_BIBLIOTHEKEN} bcrypt)
add_dependencies(ffmpeg ffmpeg_bau)
