#pragma once
// Resource identifiers shared by the resource script and the code.

#define kProgramIcon 1
#define kWindowIcon 2
