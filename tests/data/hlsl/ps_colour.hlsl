// ps_1_1: the interpolated colour.
float4 main(float4 col : COLOR0) : COLOR {
    return col;
}
