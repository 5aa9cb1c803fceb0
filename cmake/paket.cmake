# Installer packages of Tandorel, built with wixl from src/win/paket/tandorel.wxs:
#   tandorel_paket(<target> <msi file> <version> <perUser|perMachine> <program target>)
# The package ships the program target's file as Tandorel.exe.
find_program(TANDOREL_WIXL wixl REQUIRED)
set(TANDOREL_PAKET_SYMBOL "${TANDOREL_SYMBOLE}/programm.ico" CACHE INTERNAL "")

function(tandorel_paket ziel msi fassung umfang programm)
  if(NOT fassung MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
    message(FATAL_ERROR "Fassung ${fassung}: drei Zahlen erwartet")
  endif()
  math(EXPR naechste "${CMAKE_MATCH_3} + 1")
  set(danach "${CMAKE_MATCH_1}.${CMAKE_MATCH_2}.${naechste}")
  # wixl finds the files only relative to the folder it runs in.
  set(stufe "${CMAKE_CURRENT_BINARY_DIR}/${ziel}")
  file(MAKE_DIRECTORY "${stufe}")
  set(quelle "${CMAKE_SOURCE_DIR}/src/win/paket/tandorel.wxs")
  add_custom_command(OUTPUT "${msi}"
                     COMMAND ${CMAKE_COMMAND} -E copy "$<TARGET_FILE:${programm}>" "${stufe}/Tandorel.exe"
                     COMMAND ${CMAKE_COMMAND} -E copy "${TANDOREL_PAKET_SYMBOL}" "${stufe}/programm.ico"
                     COMMAND ${CMAKE_COMMAND} -E copy "$<TARGET_FILE:TandorelPaket>" "${stufe}/TandorelPaket.dll"
                     COMMAND ${CMAKE_COMMAND} -E copy "${FFMPEG_INST}/LIZENZ.txt" "${stufe}/FFmpeg-Lizenz.txt"
                     COMMAND ${TANDOREL_WIXL} -a x64 -D Fassung=${fassung} -D FassungDanach=${danach} -D Umfang=${umfang}
                             -o "${msi}" "${quelle}"
                     WORKING_DIRECTORY "${stufe}"
                     DEPENDS "${quelle}" "$<TARGET_FILE:${programm}>" "$<TARGET_FILE:TandorelPaket>" "${FFMPEG_INST}/LIZENZ.txt"
                     COMMENT "Paket ${msi}")
  add_custom_target(${ziel} ALL DEPENDS "${msi}")
  add_dependencies(${ziel} symbole TandorelPaket ${programm} ffmpeg_bau)
endfunction()
