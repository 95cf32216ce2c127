# The names of the Debian packages built from this tree, in the order package.sh prints them
# (ketra-msg-server last). Sourced by package.sh, packaging/check-deb.sh and
# packaging/check-fresh-install.sh; cmake/Packaging.cmake reads the library's line. The library's
# package is named after the major version of its soname: renaming it is a change of this line.
ketra_library_package=libketra2
ketra_debian_packages=("$ketra_library_package" libketra-dev python3-ketra ketra-tools ketra-msg-server)
