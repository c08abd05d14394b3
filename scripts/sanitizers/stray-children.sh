# Sourced by the sanitizer scripts. When a plug-in's JUCE window system starts it asks
# gsettings for the desktop theme; the child it forks from a multi-threaded process built with a
# sanitizer can wait forever, before it reaches exec, on a lock of the sanitizer's allocator that
# another thread held at the fork. Such a child outlives its test and spins. When the script
# ends (passed or not), every test program or test host still running from the given build
# folder is one of them, and is ended.
end_stray_children() {
    pkill -KILL -f "^$1/(tests|tools)/" || true
}
