# The layers of README.md ("The layers"), as the build sees them. A source of
# a library compiles with that library's include directories: its own staged
# headers and those of what it links (orvanta_publish_headers). Each rule
# below compiles a file with exactly those directories and asserts which
# headers it can reach, so a link or an include folder that opens a
# forbidden path stops the build here, before any source tries the include.
#
#   orvanta_layer_rule(<library> SEES <header>... HIDES <header>...)
function(orvanta_layer_rule library)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SEES;HIDES")
  if(NOT TARGET ${library})
    return()
  endif()
  set(text "// Generated from cmake/OrvantaLayers.cmake: what ${library} may include.\n")
  foreach(header IN LISTS arg_SEES)
    string(APPEND text "#if !__has_include(\"${header}\")\n#error \"${library} cannot reach ${header}\"\n#endif\n")
  endforeach()
  foreach(header IN LISTS arg_HIDES)
    string(APPEND text "#if __has_include(\"${header}\")\n"
                       "#error \"${library} must not reach ${header}: see README.md, The layers\"\n#endif\n")
  endforeach()
  set(source ${CMAKE_BINARY_DIR}/layer_rules/${library}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "${text}")
  add_library(${library}_layer_rule OBJECT ${source})
  target_include_directories(${library}_layer_rule PRIVATE $<TARGET_PROPERTY:${library},INCLUDE_DIRECTORIES>)
  # Built with the library, so a change that breaks a rule fails at once.
  add_dependencies(${library} ${library}_layer_rule)
endfunction()

set(app_areas_but_exchange
  shell/navigator.h login/login_services.h dashboard/dashboard_services.h discovery/adapter_listing.h
  controls/accessible_extras.h)

orvanta_layer_rule(orvanta_trust_logic SEES exchange/trust/trust_policy.h exchange/api_result.h
  HIDES exchange/transport/proxy_choice.h exchange/transport/http_client.h exchange/login/login_client.h
        ${app_areas_but_exchange})
# The shared validation and its authorities: the trust rules and Qt Core only.
orvanta_layer_rule(orvanta_trust SEES exchange/trust/chain_validation.h exchange/trust/trust_policy.h
  HIDES exchange/transport/proxy_choice.h exchange/transport/http_client.h exchange/login/login_client.h
        ${app_areas_but_exchange})
orvanta_layer_rule(orvanta_transport_logic SEES exchange/transport/redirect_rule.h exchange/api_result.h
  HIDES exchange/trust/trust_policy.h exchange/login/login_exchange.h ${app_areas_but_exchange})
orvanta_layer_rule(orvanta_transport SEES exchange/transport/http_client.h exchange/trust/trust_policy.h
  HIDES exchange/login/login_client.h exchange/login/login_exchange.h ${app_areas_but_exchange})
orvanta_layer_rule(orvanta_login_client SEES exchange/login/login_client.h
  HIDES ${app_areas_but_exchange})
orvanta_layer_rule(orvanta_discovery SEES discovery/adapter_listing_command.h
  HIDES exchange/api_result.h shell/navigator.h login/login_services.h dashboard/dashboard_services.h)
orvanta_layer_rule(orvanta_login_logic SEES login/answer/body_mask.h exchange/api_result.h
  HIDES exchange/trust/trust_policy.h exchange/transport/proxy_choice.h login/login_services.h shell/navigator.h)
orvanta_layer_rule(orvanta_controls SEES controls/accessible_extras.h
  HIDES exchange/api_result.h discovery/adapter_listing.h login/login_services.h shell/navigator.h)
orvanta_layer_rule(orvanta_login
  SEES login/login_services.h login/answer/login_answer.h discovery/adapter_listing_command.h
       exchange/login/login_exchange.h
  HIDES shell/navigator.h dashboard/dashboard_services.h exchange/login/login_client.h
        exchange/transport/http_client.h exchange/trust/trust_policy.h)
orvanta_layer_rule(orvanta_dashboard
  SEES dashboard/dashboard_services.h exchange/trust/chain_validation.h orvanta/webview_service.h
       orvanta/engine_binding.h
  HIDES shell/navigator.h login/login_services.h discovery/adapter_listing.h exchange/transport/http_client.h
        exchange/login/login_exchange.h browser_controller.h webview/browser_backend.h)
orvanta_layer_rule(orvanta-check
  SEES exchange/login/login_client.h discovery/adapter_listing_command.h login/answer/body_mask.h
       webview/browser_backend.h webview/engine/runtime_readiness.h
  HIDES shell/navigator.h login/login_services.h dashboard/dashboard_services.h browser_controller.h
        webview/browser_controller.h webview/engine/webengine_instance.h engine/webengine_instance.h)
