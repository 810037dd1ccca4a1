#pragma once

struct TestServer;

// (Re)creates the template database that every test database is cloned
// from, at the current schema.
void BuildTemplateDatabase(const TestServer &server);
