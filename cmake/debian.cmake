# The Debian package, made by CPack from the install rules (scripts/package builds it). The
# install rules stay the one list of what ships; this file adds only what a Debian package needs
# beyond a prefix install: compressed manuals, the copyright file and the changelog.

set(deb_doc ${CMAKE_INSTALL_DATADIR}/doc/vantro)
set(deb_out ${PROJECT_BINARY_DIR}/debian)
file(MAKE_DIRECTORY ${deb_out})

# Debian wants manuals and the changelog compressed, and byte-for-byte repeatable (-n: no name or
# time stamp inside).
string(TIMESTAMP deb_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(deb_maintainer "The Vantro developers <vantro@users.noreply.github.com>")
file(WRITE ${deb_out}/changelog
  "vantro (${PROJECT_VERSION}) stable; urgency=medium\n\n"
  "  * Release ${PROJECT_VERSION}.\n\n"
  " -- ${deb_maintainer}  ${deb_date}\n")
set(deb_gzipped "")
foreach(src share/vantro.1 share/tessidex.1 ${deb_out}/changelog)
  get_filename_component(name ${src} NAME)
  get_filename_component(abs ${src} ABSOLUTE BASE_DIR ${PROJECT_SOURCE_DIR})
  add_custom_command(OUTPUT ${deb_out}/${name}.gz
    COMMAND gzip -9n -c ${abs} > ${deb_out}/${name}.gz
    DEPENDS ${abs} VERBATIM)
  list(APPEND deb_gzipped ${deb_out}/${name}.gz)
endforeach()
add_custom_target(vantro_deb_files ALL DEPENDS ${deb_gzipped})

install(FILES ${deb_out}/vantro.1.gz ${deb_out}/tessidex.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${deb_out}/changelog.gz share/debian/copyright DESTINATION ${deb_doc})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantro)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGE_CONTACT "${deb_maintainer}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${deb_maintainer}")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://github.com/vantro/vantro)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "music and video player that chooses the next tune by ratings")
# CPack puts the summary on the first line itself: this is the extended description.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Vantro keeps a catalogue of your audio and video files and lets up to ten
listeners rate every tune from 1 to 10. It decides by itself what to play
next: the ratings raise each tune's score, a tune plays once its score has
passed a target, and memories of recent tunes and artists avoid repeats.
It can also play at random from a playlist or a folder.
.
The package holds the player and tessidex, a command-line tool that makes,
fills, lists and exports the catalogues.")
# The libraries the programs link are found from the binaries; what playback loads at run time
# is named here: the demuxers and decoders of the audio kinds (base, good), MIDI (the fluidsynth
# and MIDI parser plugins of bad, with a General MIDI sound font), the video kinds and Windows
# Media (libav, ugly), and a sound output.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-plugins-bad, gstreamer1.0-plugins-ugly, gstreamer1.0-libav, gstreamer1.0-pulseaudio | gstreamer1.0-alsa, timgm6mb-soundfont | sf2-soundfont-gm")
include(CPack)
