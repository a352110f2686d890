#include "document/doc_node.h"

#include "document/time_stamp.h"

namespace lantern {

DocNode::DocNode() : created(TimeStamp::Now()) {}

DocNode::~DocNode() {
  // A node deleted on its own (outside a list) may still hold the rest of a
  // chain; unwind it without recursion.
  std::unique_ptr<DocNode> rest = std::move(next_);
  while (rest) rest = std::move(rest->next_);
}

}  // namespace lantern
