#pragma once

struct ProgramProfile;

// The start-up sequence both programs share; each program's entry file calls it with its
// own profile.
int runProgram(int argc, char *argv[], const ProgramProfile &profile);
