// The one check every setter makes before it changes anything.
#pragma once

// A setting's value x within 0 to last (or first to last); otherwise
// reported as ":( <what> <x> is out of range (<first> to <last>)" and false,
// for the setter to change nothing.
bool setting_in_range(const char *what, int x, int last);
bool setting_in_range(const char *what, int x, int first, int last);
