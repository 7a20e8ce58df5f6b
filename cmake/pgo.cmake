# Profile-guided optimisation of the Release programs (GCC).
#
# With ORV_PGO the build first makes instrumented copies of orvtool, orvalen and
# orvane in a build of its own (build/pgo/instrumented, the same tree and
# options, without link-time optimisation), runs a short fixed workload with
# them (cmake/pgo-train.cmake) and then compiles the engine code of the real
# programs with the counts it wrote. Both builds lay out their objects alike,
# and -fprofile-prefix-path strips the differing build folder, so that each
# object finds the counts of its instrumented twin.
#
# The instrumented build tracks the sources itself; whenever one of its programs
# is relinked the workload runs again, and every profiled object depends on the
# stamp the workload writes last, so a source change is trained again before
# anything uses it. A profile that no longer fits a function is a warning and
# that function is compiled without it.
#
# The sanitizer, ThreadSanitizer, measurement and tuning builds never use it.
option(ORV_PGO "Profile-guided optimisation in Release builds (GCC)" ON)

# Set by the parent build on the instrumented one: the folder for the counts.
set(ORV_PGO_GENERATE "" CACHE PATH "Profile folder of an instrumented build (set by the profile-guided build)")
mark_as_advanced(ORV_PGO_GENERATE)

# The instrumented programs count with plain increments (atomic ones made the
# bench three times slower): the counts of the short threaded search are then
# only nearly right, which -fprofile-correction absorbs. Value profiling keeps
# lists that concurrent threads could break, and is off on both sides.
macro(orv_pgo_generate_flags var profile_dir binary_dir)
  set(${var} -fprofile-generate=${profile_dir} -fprofile-prefix-path=${binary_dir}
    -fprofile-update=single -fno-profile-values)
endmacro()

set(orv_pgo_mode off)
if(ORV_PGO_GENERATE)
  set(orv_pgo_mode generate)
  orv_pgo_generate_flags(orv_pgo_flags ${ORV_PGO_GENERATE} ${CMAKE_BINARY_DIR})
elseif(ORV_PGO AND CMAKE_BUILD_TYPE STREQUAL "Release" AND NOT ORV_SANITIZE AND NOT ORV_TSAN
       AND NOT ORV_MEASURE AND NOT ORV_TUNE)
  set(orv_pgo_dir ${CMAKE_BINARY_DIR}/pgo)
  # Functions the workload never reached are compiled as without a profile
  # (not for size). The loop unrolling, peeling and tail duplication that
  # -fprofile-use also turns on made the bench slower here, and stay off.
  set(orv_pgo_flags -fprofile-use=${orv_pgo_dir}/profile -fprofile-prefix-path=${CMAKE_BINARY_DIR}
    -fprofile-partial-training -fprofile-correction -fno-profile-values
    -fno-unroll-loops -fno-peel-loops -fno-tracer -Wno-missing-profile -Wno-error=coverage-mismatch)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    message(STATUS "ORV_PGO: profile-guided optimisation needs GCC (${CMAKE_CXX_COMPILER_ID} here): plain build")
  else()
    include(CheckCXXSourceCompiles)
    set(orv_pgo_probe "int main(int argc, char**) { return argc > 1; }")
    orv_pgo_generate_flags(generate_flags ${orv_pgo_dir}/profile ${CMAKE_BINARY_DIR})
    list(JOIN generate_flags " " CMAKE_REQUIRED_FLAGS)
    set(CMAKE_REQUIRED_LINK_OPTIONS -fprofile-generate)
    set(CMAKE_REQUIRED_QUIET ON)
    check_cxx_source_compiles("${orv_pgo_probe}" ORV_PGO_GENERATE_WORKS)
    list(JOIN orv_pgo_flags " " CMAKE_REQUIRED_FLAGS)
    unset(CMAKE_REQUIRED_LINK_OPTIONS)
    check_cxx_source_compiles("${orv_pgo_probe}" ORV_PGO_USE_WORKS)
    unset(CMAKE_REQUIRED_FLAGS)
    unset(CMAKE_REQUIRED_QUIET)
    if(ORV_PGO_GENERATE_WORKS AND ORV_PGO_USE_WORKS)
      set(orv_pgo_mode use)
      message(STATUS "ORV_PGO: profile-guided build (instrumented programs and their training in ${orv_pgo_dir})")
    else()
      message(STATUS "ORV_PGO: ${CMAKE_CXX_COMPILER} takes no profile flags of ours: plain build")
    endif()
  endif()
endif()

# ENGINE_TARGETS: the targets compiled with the profile; PROGRAMS: the
# executables that the workload runs. Called once every target exists.
function(orv_pgo_apply)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "" "ENGINE_TARGETS;PROGRAMS")
  if(orv_pgo_mode STREQUAL "generate")
    foreach(target IN LISTS arg_ENGINE_TARGETS)
      target_compile_options(${target} PRIVATE ${orv_pgo_flags})
    endforeach()
    foreach(target IN LISTS arg_PROGRAMS)
      target_link_options(${target} PRIVATE -fprofile-generate)
    endforeach()
    return()
  endif()
  if(NOT orv_pgo_mode STREQUAL "use")
    return()
  endif()

  set(stamp ${orv_pgo_dir}/profile.stamp)
  set(instrumented ${orv_pgo_dir}/instrumented)
  # The instrumented build is configured with what shapes the compiled code;
  # the training script reconfigures it when this list changes.
  set(configure_args -G ${CMAKE_GENERATOR} -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER} -DCMAKE_CXX_FLAGS=${CMAKE_CXX_FLAGS}
    -DORV_LTO=OFF -DORV_PGO=OFF -DORV_TESTS=OFF -DORV_PGO_GENERATE=${orv_pgo_dir}/profile)
  list(JOIN configure_args "|" configure_args)
  set(script ${CMAKE_SOURCE_DIR}/cmake/pgo-train.cmake)
  set(script_args -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DBINARY_DIR=${instrumented}
    -DPROFILE_DIR=${orv_pgo_dir}/profile -DSTAMP=${stamp} -DCONFIGURE_ARGS=${configure_args})
  # With make the instrumented build shares the jobs of the outer make.
  if(CMAKE_GENERATOR MATCHES "Make")
    set(build_command $(MAKE) -C ${instrumented} ${arg_PROGRAMS})
  else()
    set(build_command ${CMAKE_COMMAND} --build ${instrumented} --target ${arg_PROGRAMS})
  endif()
  add_custom_target(orv_pgo_profile
    COMMAND ${CMAKE_COMMAND} ${script_args} -DPHASE=configure -P ${script}
    COMMAND ${build_command}
    COMMAND ${CMAKE_COMMAND} ${script_args} -DPHASE=train -P ${script}
    BYPRODUCTS ${stamp}
    COMMENT "Profile-guided build: instrumented programs and their training run"
    VERBATIM)

  foreach(target IN LISTS arg_ENGINE_TARGETS)
    target_compile_options(${target} PRIVATE ${orv_pgo_flags})
    add_dependencies(${target} orv_pgo_profile)
    # Every object is compiled again once the workload has run again.
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(compiled "")
    foreach(source IN LISTS sources)
      if(source MATCHES "\\.cpp$")
        list(APPEND compiled ${source})
      endif()
    endforeach()
    if(compiled)
      set_source_files_properties(${compiled} DIRECTORY ${source_dir} PROPERTIES OBJECT_DEPENDS ${stamp})
    endif()
  endforeach()
endfunction()
