#pragma once

// The platform fakes every test can use.
