# The layering check: cmake -DROOT=<source tree> -P cmake/check_layering.cmake
#
# Every source folder has a level in the build order; a file may include the headers of its own
# folder and of folders at lower levels only (two folders at one level, such as audio/ and
# input/, may not include each other). Third-party headers may appear only where the project's
# notes (DEVELOPERS.md, "Layering") allow them. tests/, bench/, fuzz/ and tools/ sit above
# everything and are not checked. Only start-up (program/) and the driver itself (video/d3d9/)
# may cast to a driver type (qzD3D9...): everything else reaches a device through its interface.
# Prints every violation and fails when there is one.

if(NOT ROOT)
  message(FATAL_ERROR "usage: cmake -DROOT=<source tree> -P check_layering.cmake")
endif()

# Folder (or sub-folder) and level, lowest first. A file belongs to the longest folder listed
# that contains it. A folder's files may include its sub-folders' headers only where the
# sub-folder stands below it; sub-folders of one folder at one level may not include each other.
# Every sub-folder of a folder that has sub-folders listed must be listed too.
set(levels
  platform/text 0   platform/os 1   platform/image 2   platform/window 2   platform/d3d 3
  platform/audio 3   platform/font 3   platform/input 3   platform/net 3   platform/media 3
  platform 4
  foundation 10
  app 20
  video 30   video/formats 31   video/d3d9 32
  scene 35
  model 40   model/animation 41   model/physics 41   model/mesh 42   model/tools 43
  audio 50   input 50
  menu 60    menu/functions 61   menu/editor 62   menu/console 62
  render 70  render/pipeline 71   render/capture 71   render/lights 72   render/variants 73
  world 80   world/roads 81   world/objects 82   world/visibility 83   world/environment 83
  world/ads 83   world/load 84
  vehicles 90   vehicles/types 91   vehicles/car 92   vehicles/drivers 93
  mission 100   mission/core 101   mission/actions 102   mission/objects 103   mission/script 105
  race 110   race/camera 111   race/hud 111   race/session 112   race/rules 113
  race/hud/functions 114   race/replay 115
  effects 120   effects/system 121   effects/particles 122   effects/sound 122
  effects/lights 122   effects/world 123   effects/emitters 123   effects/sparks 124
  effects/decals 124   effects/camera 122   effects/actions 123   effects/screen 122
  effects/props 125   attachments 126
  characters 130   traffic 131   weapons 132   aircraft 133   pedestrians 134   bosses 136
  mission_actions 138
  net/transport 145   net 150   net/online 151   net/session 152   net/online/menus 153
  frontend/options 155   frontend/career 156   frontend 157
  editor 160   editor/graph 161   editor/nodes 162   editor/app 163
  program 170)

set(units "")
list(LENGTH levels count)
math(EXPR last "${count} - 1")
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET levels ${i} unit)
  list(GET levels ${j} level)
  list(APPEND units ${unit})
  set(level_${unit} ${level})
endforeach()
# Longest first, so sub-folders win over their parents.
list(SORT units COMPARE STRING ORDER DESCENDING)

function(unit_of path out)
  set(${out} "" PARENT_SCOPE)
  foreach(unit ${units})
    string(LENGTH "${unit}/" n)
    string(SUBSTRING "${path}" 0 ${n} prefix)
    if(prefix STREQUAL "${unit}/")
      set(${out} ${unit} PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

# Third-party headers: the pattern of the include and the places allowed (prefixes of paths).
set(third_party
  "SDL"         "^SDL[^/]*\\.h$|^SDL2/"                      "platform/"
  "OpenGL"      "^(epoxy|GL|EGL|GLES[0-9]*)/"                "platform/"
  "ICU"         "^unicode/"                                  "platform/"
  "POSIX"       "^(unistd|fcntl|dirent|pthread|dlfcn|spawn|termios|poll|pwd|grp|signal|sched|semaphore|syslog|glob|fnmatch|libgen|netdb|ifaddrs|strings|wordexp)\\.h$|^(sys|netinet|arpa|net)/" "platform/"
  "stb"         "^stb/|^stb_"                                "platform/image/,platform/d3d/block_compression.cpp"
  "wxWidgets"   "^wx/"                                       "app/console_window.cpp,editor/"
  "GStreamer"   "^gst/"                                      "platform/media/movie_stream.cpp"
  "ODE"         "^ode/"                                      "model/physics/"
  # XML readers: one file per format, each named here.
  "expat"       "^expat(_external)?\\.h$"                   "video/d3d9/shader_file.cpp,video/font_list.cpp,video/d3d9/fixed_function_program.cpp,menu/menu_file.cpp,vehicles/types/car_type_xml.cpp,effects/system/description.cpp,characters/character_attack_xml.cpp,characters/action_set_xml.cpp,aircraft/plane_ship_types_xml.cpp,frontend/career/career_data_file.cpp,net/xml_stream_reader.cpp,net/online/lobby_files.cpp"
  # HTTP: the web-service client alone.
  "libcurl"     "^curl/"                                     "net/web_service_client.cpp"
  # RSA: the online service's login encryption alone.
  "OpenSSL"     "^openssl/"                                  "net/online/rsa_encryption.cpp")
# Libraries of one file format each: one .cpp file may include them, no header.
set(single_file_libraries
  "vorbisfile"  "^vorbis/"
  "FreeType"    "^ft2build\\.h$|^freetype/"
  "libtiff"     "^tiff(io|conf|vers)?\\.h(xx)?$"
  "TurboJPEG"   "^turbojpeg\\.h$")

set(violations "")
set(folders "")
foreach(unit ${units})
  string(REGEX REPLACE "/.*" "" top "${unit}")
  list(APPEND folders ${top})
endforeach()
list(REMOVE_DUPLICATES folders)

# Folders whose sub-folders are units of their own.
set(split_folders "")
foreach(unit ${units})
  if(unit MATCHES "^([^/]+)/")
    list(APPEND split_folders ${CMAKE_MATCH_1})
  endif()
endforeach()
list(REMOVE_DUPLICATES split_folders)

set(files "")
foreach(folder ${folders})
  if(IS_DIRECTORY "${ROOT}/${folder}")
    file(GLOB_RECURSE found RELATIVE "${ROOT}" "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.hpp"
         "${ROOT}/${folder}/*.cpp" "${ROOT}/${folder}/*.cc" "${ROOT}/${folder}/*.inl")
    list(APPEND files ${found})
  endif()
endforeach()

set(edges "")
foreach(file ${files})
  unit_of("${file}" from)
  if(file MATCHES "^([^/]+)/([^/]+)/")
    set(top "${CMAKE_MATCH_1}")
    set(sub "${CMAKE_MATCH_1}/${CMAKE_MATCH_2}")
    list(FIND split_folders "${top}" split)
    if(NOT split EQUAL -1 AND from STREQUAL top)
      list(APPEND violations "${file}: ${sub}/ has no level in the build order (cmake/check_layering.cmake)")
    endif()
  endif()
  if(NOT file MATCHES "^(program|video/d3d9)/")
    file(STRINGS "${ROOT}/${file}" casts REGEX "_cast<[ \t]*(const[ \t]+)?qzD3D9")
    if(casts)
      list(APPEND violations
           "${file}: casts to a driver type (only program/ and video/d3d9/ may)")
    endif()
  endif()
  file(STRINGS "${ROOT}/${file}" lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line ${lines})
    if(NOT line MATCHES "#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"]")
      continue()
    endif()
    set(bracket "${CMAKE_MATCH_1}")
    set(header "${CMAKE_MATCH_2}")
    if(bracket STREQUAL "\"")
      # A project header: named from the top of the tree.
      string(REGEX REPLACE "/.*" "" top "${header}")
      if(top MATCHES "^(tests|bench|fuzz|tools)$")
        list(APPEND violations "${file}: includes ${header}, a header of ${top}/")
        continue()
      endif()
      unit_of("${header}" to)
      if(to STREQUAL "" OR to STREQUAL from)
        continue()
      endif()
      list(APPEND edges "${from}>${to}")
      if(NOT level_${to} LESS level_${from})
        list(APPEND violations
             "${file}: includes ${header} (${to}/ is not below ${from}/ in the build order)")
      endif()
    else()
      list(LENGTH third_party n)
      math(EXPR n "${n} - 1")
      foreach(i RANGE 0 ${n} 3)
        math(EXPR p "${i} + 1")
        math(EXPR a "${i} + 2")
        list(GET third_party ${i} library)
        list(GET third_party ${p} pattern)
        list(GET third_party ${a} allowed)
        string(REPLACE "," ";" allowed "${allowed}")
        if(header MATCHES "${pattern}")
          set(ok FALSE)
          foreach(place ${allowed})
            string(LENGTH "${place}" len)
            string(SUBSTRING "${file}" 0 ${len} prefix)
            if(prefix STREQUAL place)
              set(ok TRUE)
            endif()
          endforeach()
          if(NOT ok)
            string(REPLACE ";" " or " places "${allowed}")
            list(APPEND violations "${file}: includes <${header}>: ${library} belongs in ${places}")
          endif()
        endif()
      endforeach()
      list(LENGTH single_file_libraries n)
      math(EXPR n "${n} - 1")
      foreach(i RANGE 0 ${n} 2)
        math(EXPR p "${i} + 1")
        list(GET single_file_libraries ${i} library)
        list(GET single_file_libraries ${p} pattern)
        if(header MATCHES "${pattern}")
          if(NOT file MATCHES "\\.(cpp|cc)$")
            list(APPEND violations "${file}: includes <${header}>: ${library} belongs in one .cpp file")
          endif()
          list(APPEND users_${library} "${file}")
        endif()
      endforeach()
    endif()
  endforeach()
endforeach()

foreach(i RANGE 0 ${n} 2)
  list(GET single_file_libraries ${i} library)
  if(users_${library})
    list(REMOVE_DUPLICATES users_${library})
    list(LENGTH users_${library} count)
    if(count GREATER 1)
      string(REPLACE ";" ", " users "${users_${library}}")
      list(APPEND violations "${library} is included by ${count} files: ${users}")
    endif()
  endif()
endforeach()

# Two units that include each other: named once, whatever their levels.
list(REMOVE_DUPLICATES edges)
foreach(edge ${edges})
  string(REPLACE ">" ";" pair "${edge}")
  list(GET pair 0 a)
  list(GET pair 1 b)
  list(FIND edges "${b}>${a}" back)
  if(NOT back EQUAL -1 AND a STRLESS b)
    list(APPEND violations "circle: ${a}/ and ${b}/ include each other")
  endif()
endforeach()

list(LENGTH files checked)
if(violations)
  list(SORT violations)
  list(LENGTH violations count)
  foreach(v ${violations})
    message(STATUS "layering: ${v}")
  endforeach()
  message(FATAL_ERROR "layering: ${count} violation(s) in ${checked} files")
endif()
message(STATUS "layering: ${checked} files, no violation")
