#pragma once

// A test program's process as a fork server (tests/support/test_launcher.cpp). ctest runs each
// test in a process of its own, about four thousand a run, and each such process spent most
// of its CPU before main(): the dynamic loader binding the symbols of seventy shared libraries
// and the kernel mapping them. A test program that the launcher starts as a fork server does
// that once, and then forks a child for each test the launcher asks for: the child returns
// from `serveForksIfAsked` with the launcher's arguments, environment, working folder and
// standard streams, and runs its test as a process of its own would. Nothing else of the
// process is shared: the fork happens before main() has made the application or a thread.

namespace testing_support {

// Returns at once in a process that is not a fork server (MIRAVOLT_TEST_FORK_SOCKET unset);
// in a fork server it returns only in a child, with argc and argv those of the launcher's
// request. The server itself ends when no launcher has asked it for a while.
void serveForksIfAsked(int *argc, char ***argv);

} // namespace testing_support
