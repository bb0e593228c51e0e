# SPDX-License-Identifier: GPL-3.0-or-later
# Writes a help2man include file with a SUBCOMMANDS section: each
# subcommand of palvitra-cli with its own --help, so the man page carries
# every option and never drifts from the program.
#   cmake -DPROGRAM=palvitra-cli -DOUTPUT=file.h2m -P subcommands.cmake

# One line of help as roff: backslashes escaped, hyphens as minus signs (as
# options are typed), no line taken as a request.
function(roff_line line out)
  string(REPLACE "\\" "\\e" line "${line}")
  string(REPLACE "-" "\\-" line "${line}")
  if(line MATCHES "^[.']")
    set(line "\\&${line}")
  endif()
  set(${out} "${line}" PARENT_SCOPE)
endfunction()

# Prose is filled; the usage and indented blocks (its continuation, option
# tables) keep their lines.
function(roff_help text out)
  string(REPLACE ";" "\\;" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(roff "")
  set(verbatim OFF)
  foreach(line IN LISTS lines)
    if(line STREQUAL "")
      if(verbatim)
        string(APPEND roff ".fi\n")
        set(verbatim OFF)
      endif()
      string(APPEND roff ".PP\n")
      continue()
    endif()
    if(line MATCHES "^( |Usage:)" AND NOT verbatim)
      string(APPEND roff ".nf\n")
      set(verbatim ON)
    elseif(NOT line MATCHES "^( |Usage:)" AND verbatim)
      string(APPEND roff ".fi\n")
      set(verbatim OFF)
    endif()
    roff_line("${line}" line)
    string(APPEND roff "${line}\n")
  endforeach()
  if(verbatim)
    string(APPEND roff ".fi\n")
  endif()
  set(${out} "${roff}" PARENT_SCOPE)
endfunction()

execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE usage RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --help failed: ${status}")
endif()
# The subcommands are the lines "  NAME  summary" after "Subcommands:".
# (MATCHALL would take ^ for the start of what is left after each match.)
string(REGEX REPLACE ".*Subcommands:" "" listed "${usage}")
string(REGEX MATCHALL "\n  [a-z]+ " names "${listed}")
set(page "[SUBCOMMANDS]\n")
foreach(name IN LISTS names)
  string(STRIP "${name}" name)
  execute_process(COMMAND ${PROGRAM} ${name} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} ${name} --help failed: ${status}")
  endif()
  roff_help("${help}" roff)
  string(APPEND page ".SS ${name}\n${roff}")
endforeach()
file(WRITE ${OUTPUT} "${page}")
