#pragma once
// Registers the built-in schema and defaults texts of the k63a model line with the
// stream resources, under "res/schemas/k63a/<mode>.schema" and ".defaults".
void register_schema_resources();
