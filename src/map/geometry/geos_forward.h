#pragma once

// The planar geometry type of the GEOS C API, named without its header: the geography values
// hold one and only the sources that work on it include <geos_c.h> (through geos_context.h).

struct GEOSGeom_t;
typedef struct GEOSGeom_t GEOSGeometry;
