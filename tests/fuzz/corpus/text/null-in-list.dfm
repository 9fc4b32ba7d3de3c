object A: TB
  P = (
    1
    Null)
end
