#pragma once

struct ProgramProfile;

// The start-up sequence both programs share; each program's main() only names its profile.
int runProgram(int argc, char *argv[], const ProgramProfile &profile);
