# The centre's login settings built into the client, checked at the configure
# step with the rules of the client's own parser (app/exchange/trust/login_settings.cpp),
# so that a malformed value stops the configure step instead of reaching a
# build. The rules, as there:
#   service host     a host name, lower-cased, optionally ":port" (1 to 65535)
#   fallback hosts   exactly three host names separated by commas
#   pinned SHA-256   one or more fingerprints of 64 hex digits, colons allowed,
#                    each optionally as openssl prints it ("sha256 Fingerprint=..."),
#                    separated by commas
# where a host name is 1 to 253 characters: labels of 1 to 63 letters, digits
# and inner hyphens, separated by dots. Whitespace around a value or an item
# is dropped. A URL given for a host is refused with its own hint. And the
# service host's name (its port aside) must be one of the fallback hosts,
# which are the apex domain, its www host and the service host itself: a
# service host outside them could never be reached through a pin.
#
# Also runs as a script, for the test that holds these rules and the client's
# parser to one table of cases:
#   cmake -DKIND=service_host|fallback_hosts|pinned_sha256 -DVALUE=... -P OrvantaLoginSettings.cmake
#   cmake -DKIND=service_host_among_fallback_hosts -DVALUE=SERVICE_HOST|FALLBACK_HOSTS -P ...
#   cmake -DKIND=locked_settings -DVALUE=SERVICE_HOST|PINNED_SHA256 -P ...
# prints "accepted" or "refused: <reason>".

cmake_policy(VERSION 3.25)

# Sets OUT to an empty text when NAME (lower-cased already) is a host name,
# else to the reason it is not.
function(_orvanta_host_name_problem name out)
  string(LENGTH "${name}" length)
  if(length EQUAL 0)
    set(problem "an empty host name")
  elseif(length GREATER 253)
    set(problem "a host name longer than 253 characters")
  elseif(NOT name MATCHES "^[a-z0-9.-]+$")
    set(problem "\"${name}\" holds a character other than letters, digits, '-' and '.'")
  else()
    set(problem "")
    # Dots split labels; an empty label (a leading, trailing or doubled dot)
    # shows as a label that does not match.
    string(REPLACE "." ";" labels "${name}")
    if(name MATCHES "^\\.|\\.\\.|\\.$")
      set(problem "\"${name}\" has an empty label")
    endif()
    foreach(label IN LISTS labels)
      string(LENGTH "${label}" label_length)
      if(label_length GREATER 63)
        set(problem "\"${name}\" has a label longer than 63 characters")
      elseif(NOT label STREQUAL "" AND NOT label MATCHES "^[a-z0-9]([a-z0-9-]*[a-z0-9])?$")
        set(problem "\"${name}\" has a label that starts or ends with '-'")
      endif()
    endforeach()
    # A name whose last label is a number is an IPv4 address to a resolver
    # and to the browser, in decimal, octal or hex and with one to four
    # parts; only four decimal numbers without leading zeros name the same
    # host everywhere the setting is used.
    string(REGEX REPLACE "^.*\\." "" last_label "${name}")
    if(problem STREQUAL "" AND last_label MATCHES "^([0-9]+|0x[0-9a-f]*)$")
      set(plain FALSE)
      set(part "(0|[1-9][0-9]?[0-9]?)")
      if(name MATCHES "^${part}\\.${part}\\.${part}\\.${part}$")
        set(plain TRUE)
        foreach(index IN ITEMS 1 2 3 4)
          if(CMAKE_MATCH_${index} GREATER 255)
            set(plain FALSE)
          endif()
        endforeach()
      endif()
      if(NOT plain)
        string(CONCAT problem "\"${name}\" is read as a numeric address by a resolver; give the host's name, "
               "or its address as four decimal numbers")
      endif()
    endif()
  endif()
  set(${out} "${problem}" PARENT_SCOPE)
endfunction()

# Sets OUT to the hint for a URL given where a host name belongs, else to an
# empty text.
function(_orvanta_url_problem value out)
  string(STRIP "${value}" value)
  if(value MATCHES "^[A-Za-z][A-Za-z0-9+.-]*://")
    set(${out} "\"${value}\" is a URL: give a host name, not a URL" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

# Each checker sets OUT to an empty text when VALUE is well formed, else to
# the reason it is not.
function(orvanta_service_host_problem value out)
  _orvanta_url_problem("${value}" problem)
  if(NOT problem STREQUAL "")
    set(${out} "${problem}" PARENT_SCOPE)
    return()
  endif()
  string(STRIP "${value}" host)
  string(TOLOWER "${host}" host)
  set(problem "")
  string(FIND "${host}" ":" colon)
  if(colon GREATER_EQUAL 0)
    math(EXPR after "${colon} + 1")
    string(SUBSTRING "${host}" ${after} -1 port)
    string(SUBSTRING "${host}" 0 ${colon} host)
    if(NOT port MATCHES "^[0-9]+$")
      set(problem "the port \"${port}\" is not a number")
    else()
      string(LENGTH "${port}" port_length)
      if(port_length GREATER 5 OR port LESS 1 OR port GREATER 65535)
        set(problem "the port \"${port}\" is not between 1 and 65535")
      endif()
    endif()
  endif()
  if(problem STREQUAL "")
    _orvanta_host_name_problem("${host}" problem)
  endif()
  set(${out} "${problem}" PARENT_SCOPE)
endfunction()

function(orvanta_fallback_hosts_problem value out)
  if(value MATCHES ";")
    set(${out} "a ';' is not a separator; separate the hosts with commas" PARENT_SCOPE)
    return()
  endif()
  string(REPLACE "," ";" names "${value},")
  list(POP_BACK names)  # the comma added above keeps an empty last item visible
  list(LENGTH names count)
  if(NOT count EQUAL 3)
    set(${out} "${count} hosts where the apex domain, its www host and the service host make three"
        PARENT_SCOPE)
    return()
  endif()
  foreach(name IN LISTS names)
    _orvanta_url_problem("${name}" problem)
    if(NOT problem STREQUAL "")
      set(${out} "${problem}" PARENT_SCOPE)
      return()
    endif()
    string(STRIP "${name}" name)
    string(TOLOWER "${name}" name)
    _orvanta_host_name_problem("${name}" problem)
    if(NOT problem STREQUAL "")
      set(${out} "${problem}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

function(orvanta_pinned_sha256_problem value out)
  if(value MATCHES ";")
    set(${out} "a ';' is not a separator; separate the fingerprints with commas" PARENT_SCOPE)
    return()
  endif()
  string(STRIP "${value}" stripped)
  if(stripped STREQUAL "")
    set(${out} "no fingerprint at all" PARENT_SCOPE)
    return()
  endif()
  string(REPLACE "," ";" pins "${value},")
  list(POP_BACK pins)
  foreach(pin IN LISTS pins)
    string(STRIP "${pin}" pin)
    # What `openssl x509 -noout -fingerprint -sha256` prints before the digest.
    string(REGEX REPLACE "^[Ss][Hh][Aa]256 [Ff][Ii][Nn][Gg][Ee][Rr][Pp][Rr][Ii][Nn][Tt]=" "" digits "${pin}")
    string(REPLACE ":" "" digits "${digits}")
    if(NOT digits MATCHES "^[0-9a-fA-F]+$")
      set(${out} "\"${pin}\" is not a fingerprint in hex" PARENT_SCOPE)
      return()
    endif()
    string(LENGTH "${digits}" length)
    if(NOT length EQUAL 64)
      set(${out} "\"${pin}\" has ${length} hex digits where a SHA-256 fingerprint has 64" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

# For a well-formed service host and fallback hosts, sets OUT to an empty
# text when the service host's name is one of the fallback hosts, else to
# the reason.
function(orvanta_service_host_among_fallback_hosts_problem service_host fallback_hosts out)
  string(STRIP "${service_host}" name)
  string(TOLOWER "${name}" name)
  string(REGEX REPLACE ":.*$" "" name "${name}")
  string(REPLACE "," ";" hosts "${fallback_hosts}")
  set(listed "")
  foreach(host IN LISTS hosts)
    string(STRIP "${host}" host)
    string(TOLOWER "${host}" host)
    if(host STREQUAL name)
      set(${out} "" PARENT_SCOPE)
      return()
    endif()
    list(APPEND listed "${host}")
  endforeach()
  list(JOIN listed ", " listed)
  string(CONCAT problem "its host \"${name}\" is not one of ORVANTA_FALLBACK_HOSTS (${listed}); the fallback "
         "hosts are the apex domain, its www host and the service host itself")
  set(${out} "${problem}" PARENT_SCOPE)
endfunction()

# Stops the configure step when one of the cache variables is malformed, or
# when the service host is not one of the fallback hosts.
function(orvanta_check_login_settings)
  foreach(setting IN ITEMS service_host fallback_hosts pinned_sha256)
    string(TOUPPER "ORVANTA_${setting}" variable)
    cmake_language(CALL orvanta_${setting}_problem "${${variable}}" problem)
    if(NOT problem STREQUAL "")
      message(FATAL_ERROR "${variable} is malformed: ${problem}.\n"
                          "It is built into the client as the centre's setting; the value was \"${${variable}}\".")
    endif()
  endforeach()
  orvanta_service_host_among_fallback_hosts_problem("${ORVANTA_SERVICE_HOST}" "${ORVANTA_FALLBACK_HOSTS}" problem)
  if(NOT problem STREQUAL "")
    message(FATAL_ERROR "ORVANTA_SERVICE_HOST is not among the fallback hosts: ${problem}.\n"
                        "Name the service host in ORVANTA_FALLBACK_HOSTS, or give a service host that is one "
                        "of them.")
  endif()
  orvanta_locked_settings_problem("${ORVANTA_LOCKED_SETTINGS}" "${ORVANTA_SERVICE_HOST}" "${ORVANTA_PINNED_SHA256}"
                                  problem)
  if(NOT problem STREQUAL "")
    message(FATAL_ERROR "ORVANTA_LOCKED_SETTINGS=ON cannot work with these settings: ${problem}.\n"
                        "A locked build never reads the environment, so its built-in settings are all it has.")
  endif()
endfunction()

# A locked build has only its built-in settings: with the placeholder pin, or
# the placeholder centre (a host under .example or .invalid, which never
# resolves), no login could ever succeed. Sets OUT to the reason, or to an
# empty text for settings that can work (and for any unlocked build, which
# the environment completes).
function(orvanta_locked_settings_problem locked service_host pins out)
  set(problem "")
  if(locked)
    string(REPLACE "," ";" pins "${pins}")
    set(real_pin FALSE)
    foreach(pin IN LISTS pins)
      string(STRIP "${pin}" pin)
      string(REGEX REPLACE "^[Ss][Hh][Aa]256 [Ff][Ii][Nn][Gg][Ee][Rr][Pp][Rr][Ii][Nn][Tt]=" "" digits "${pin}")
      string(REPLACE ":" "" digits "${digits}")
      if(NOT digits MATCHES "^0+$")
        set(real_pin TRUE)
      endif()
    endforeach()
    string(STRIP "${service_host}" host)
    string(TOLOWER "${host}" host)
    string(REGEX REPLACE ":.*$" "" host "${host}")
    if(NOT real_pin)
      string(CONCAT problem "ORVANTA_PINNED_SHA256 holds only the placeholder (64 zeros), which no certificate "
             "hashes to; give the SHA-256 fingerprint of the centre's certificate (openssl x509 -noout "
             "-fingerprint -sha256 -in centre.pem)")
    elseif(host MATCHES "(^|\\.)(example|invalid)$")
      string(CONCAT problem "ORVANTA_SERVICE_HOST \"${host}\" is a placeholder that never resolves; give the "
             "centre's service host")
    endif()
  endif()
  set(${out} "${problem}" PARENT_SCOPE)
endfunction()

# Prints what this build carries, so that the configure log shows the centre
# it was built for.
function(orvanta_print_login_settings)
  if(ORVANTA_LOCKED_SETTINGS)
    set(lock "locked: the client never reads the environment for them")
  else()
    set(lock "unlocked: the environment variables of the same names may change them")
  endif()
  message(STATUS "Built-in login settings (${lock}):")
  message(STATUS "  ORVANTA_SERVICE_HOST    ${ORVANTA_SERVICE_HOST}")
  message(STATUS "  ORVANTA_FALLBACK_HOSTS  ${ORVANTA_FALLBACK_HOSTS}")
  string(REPLACE "," ";" pins "${ORVANTA_PINNED_SHA256}")
  foreach(pin IN LISTS pins)
    string(STRIP "${pin}" pin)
    message(STATUS "  ORVANTA_PINNED_SHA256   ${pin}")
  endforeach()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(KIND STREQUAL "locked_settings")
    # VALUE: "SERVICE_HOST|PINS" of a locked build.
    string(REPLACE "|" ";" pair "${VALUE}")
    list(GET pair 0 service_host)
    list(GET pair 1 pins)
    orvanta_locked_settings_problem(ON "${service_host}" "${pins}" problem)
  elseif(KIND STREQUAL "service_host_among_fallback_hosts")
    string(REPLACE "|" ";" pair "${VALUE}")
    list(GET pair 0 service_host)
    list(GET pair 1 fallback_hosts)
    orvanta_service_host_among_fallback_hosts_problem("${service_host}" "${fallback_hosts}" problem)
  else()
    cmake_language(CALL orvanta_${KIND}_problem "${VALUE}" problem)
  endif()
  if(problem STREQUAL "")
    message("accepted")
  else()
    message("refused: ${problem}")
  endif()
endif()
