#include "record/tag_as_inspected_result_stream.h"

namespace record {

TagAsInspectedResultStream &tagAsInspectedResultStream()
{
    static TagAsInspectedResultStream *stream = new TagAsInspectedResultStream;
    return *stream;
}

} // namespace record

#include "moc_tag_as_inspected_result_stream.cpp"
