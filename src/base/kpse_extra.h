// Declarations of kpathsea functions that the library exports but whose
// installed headers leave out.
#pragma once

#include <kpathsea/types.h>

extern "C" {
// The elements of a path list one by one, strtok-style: PATH first, then
// NULL for each next element; NULL at the end.
string kpathsea_path_element(kpathsea kpse, const_string path);
// Adds the file PASSED_FNAME to the loaded ls-R database, if one is loaded.
void kpathsea_db_insert(kpathsea kpse, const_string passed_fname);
}
